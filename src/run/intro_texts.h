#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intro/pc.h"
#include "machine/profile.h"
#include "machine/time.h"

namespace tatitati {

// One line of text the intro writes on the screen: what the console shows on one row, written
// by one or more calls one after another, without the spaces around it.
struct IntroText {
  int64_t frame = 0;    // the first frame it is on screen whole (FirstFrameAt its time)
  Ticks time = 0;       // the virtual time its last character is written
  std::string clock;    // that time as the program writes it (FormatClock): reads back to frame
  std::string finnish;  // the text as written, from code page 437 to UTF-8
  std::string english;  // its translation ("" for none; every text of the intro has one)
  int row = 0;          // where it starts on the console (40 x 25 in the intro's mode)
  int column = 0;
  friend bool operator==(const IntroText&, const IntroText&) = default;
};

// Gathers the lines a run writes as it goes (hand it to RunSetup::texts): the writes one after
// another on one row make one line, as the cursor goes on where the last one left it. Each line
// is kept as written (spaces and all) until Texts.
class IntroTextCollector final : public TextListener {
 public:
  void TextWritten(const uint8_t* cp437, std::size_t size, int row, int column,
                   Ticks time) override;
  // The lines without the spaces around them, with their frames, times and English.
  std::vector<IntroText> Texts() &&;

 private:
  std::vector<IntroText> texts_;
  int end_column_ = 0;  // where the last write left the cursor
};

// Every text a run on `profile` with `free_memory_bytes` free writes, in the order written, by
// one unseen run of the intro. The same on every host, so that a page's transcript, a
// recording's subtitles and `tatitati --texts` agree.
std::vector<IntroText> IntroTexts(const Profile& profile, uint32_t free_memory_bytes);

// The English of one of the intro's texts (as IntroText::finnish has it), if it has one.
std::optional<std::string_view> EnglishOf(std::string_view finnish);

// The texts as a table for people: time, frame, the text and its English, one a line.
std::string TextsTable(const std::vector<IntroText>& texts);

// The texts as one JSON object: {"machine": ..., "texts": [{"frame", "time", "us", "row",
// "column", "fi", "en"}, ...]}, "time" as FormatClock writes it and "us" in whole microseconds.
std::string TextsJson(const std::vector<IntroText>& texts, std::string_view machine);

}  // namespace tatitati

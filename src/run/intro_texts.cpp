/*
 * Gathers the texts the intro writes on the console and lists them with their times and English.
 * IntroTexts plays the whole intro with a collector as its text listener; TextWritten joins the
 * pieces as they arrive, and Texts then trims, times and translates them. TextsTable and TextsJson
 * only lay out the finished list, so they can be used in either order.
 */
#include "run/intro_texts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "intro/pc.h"
#include "machine/cp437.h"
#include "run/cat.h"
#include "run/intro_run.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

// The intro's texts in English, beside the Finnish as it is written (without the spaces around
// it). Names and the lines already in English stay as they are.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kEnglish = {{
    {"VORTAMI PERCENTS", "VORTAMI PERCENTS"},
    {"'TÄTITÄTI'", "'AUNTIE-AUNTIE'"},
    {"AINOO MUSA LÄHTEE", "THE ONLY MUSIC COMES"},
    {"TÄDIN RAIPASTA!", "FROM AUNTIE'S CANE!"},
    {"ON TAINNUT TÄTI KYLLÄ NAPSII TAIKANAPPEI", "AUNTIE MUST HAVE BEEN POPPING MAGIC PILLS"},
    {"VORTAMI GREETS:", "VORTAMI GREETS:"},
    {"VELTOR", "VELTOR"},
    {"KASUNI", "KASUNI"},
    {"TIPARO", "TIPARO"},
    {"HUMELI", "HUMELI"},
    {"JOO KETÄÄN", "YEAH, NOBODY"},
    {"ENNENKÄÄN OLLA", "HAVE WE EVER"},
    {"TUNNETTU.", "KNOWN ANYWAY."},
    {"TÄDIT LÄKS. NIIN MEKIN.", "THE AUNTIES LEFT. SO DO WE."},
    {"PIDÄS KIVAA, SYÖ LIHAA.", "HAVE FUN, EAT MEAT."},
    {"- VORTAMI 1997 -", "- VORTAMI 1997 -"},
    {"AIKAAMME  EDELLÄ", "AHEAD OF OUR TIME"},
    {"JA TERKKUI MEIÄN TOF-INTROLLE", "AND GREETINGS TO OUR TOF INTRO"},
}};
// "Low on memory", the memory check's end, is English already.
constexpr std::string_view kLowOnMemory = "Low on memory";

// Text of spaces alone gives an empty view. Past that check a last non-space is sure to exist.
std::string_view Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // Bytes of 0x80 and up, as in Ä, pass through unchanged as UTF-8. The cast matters where
      // char is signed: such bytes would be negative and be taken for control characters.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

// Characters in UTF-8 text, for lining up columns.
std::size_t Characters(std::string_view utf8) {
  // Counts the bytes that don't continue a character (10xxxxxx), so "TÄTI" is 4 although it takes
  // 5 bytes.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

void IntroTextCollector::TextWritten(const uint8_t* cp437, std::size_t size, int row, int column,
                                     Ticks time) {
  // A piece joins the text before it only if it starts in the same row exactly where that one
  // ended. After 4 characters at column 10, a piece at column 14 joins and one at column 15 starts
  // a new text.
  if (texts_.empty() || row != texts_.back().row || column != end_column_) {
    texts_.emplace_back();
    texts_.back().row = row;
    texts_.back().column = column;
  }
  AppendUtf8FromCp437(texts_.back().finnish, cp437, size);
  // Overwritten by each piece, so a text carries the time of its last one.
  texts_.back().time = time;
  // Counted in CP437 bytes, one to a character; the UTF-8 length would run ahead of the screen
  // column at every Ä.
  end_column_ = column + static_cast<int>(size);
}

// Callable only on an expiring collector, since it moves the texts out of it.
std::vector<IntroText> IntroTextCollector::Texts() && {
  std::vector<IntroText> texts;
  for (IntroText& text : texts_) {
    const std::size_t first = text.finnish.find_first_not_of(' ');
    // A text of spaces alone is dropped from the list.
    if (first == std::string::npos) continue;
    // A space is one byte and one column, so the byte position found also serves as a column
    // count: 3 leading spaces at column 10 give 13.
    text.column += static_cast<int>(first);  // that of its first character
    text.finnish = std::string(Trimmed(text.finnish));
    text.frame = FirstFrameAt(text.time);
    text.clock = FormatClock(text.time);
    // Looked up after trimming, as the table holds the texts without outer spaces. A text with no
    // entry gets empty English.
    text.english = EnglishOf(text.finnish).value_or("");
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<IntroText> IntroTexts(const Profile& profile, uint32_t free_memory_bytes) {
  IntroTextCollector collector;
  RunSetup setup;
  setup.profile = &profile;
  setup.free_memory_bytes = free_memory_bytes;
  // No sink is set: this run is only for its texts.
  setup.texts = &collector;
  RunIntro(setup);
  return std::move(collector).Texts();
}

// Matches the whole text exactly. The view returned points at constants, so it stays valid for the
// whole program.
std::optional<std::string_view> EnglishOf(std::string_view finnish) {
  if (finnish == kLowOnMemory) return kLowOnMemory;
  for (const auto& [fi, en] : kEnglish)
    if (fi == finnish) return en;
  return std::nullopt;
}

std::string TextsTable(const std::vector<IntroText>& texts) {
  std::size_t width = 7;  // "Finnish"
  for (const IntroText& text : texts) width = std::max(width, Characters(text.finnish));
  const auto padded = [](std::string_view s, std::size_t to) {
    std::string out(s);
    // The min keeps the unsigned subtraction from wrapping round when the text is already wider
    // than its column; it then gets no padding.
    out.append(to - std::min(to, Characters(s)), ' ');
    return out;
  };
  std::string out =
      Cat(padded("time", 10), padded("frame", 7), padded("Finnish", width + 2), "English\n");
  for (const IntroText& text : texts)
    out += Cat(padded(text.clock, 10), padded(Cat("f", text.frame), 7),
               padded(text.finnish, width + 2), text.english, "\n");
  return out;
}

std::string TextsJson(const std::vector<IntroText>& texts, std::string_view machine) {
  std::string out = "{\"machine\": ";
  AppendJsonString(out, machine);
  out += ", \"texts\": [";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const IntroText& text = texts[i];
    // The comma goes before every entry but the first, so none trails after the last.
    out += Cat(i ? ",\n  " : "\n  ", "{\"frame\": ", text.frame, ", \"time\": ");
    AppendJsonString(out, text.clock);
    out += Cat(", \"us\": ", WholeMicroseconds(text.time), ", \"row\": ", text.row,
               ", \"column\": ", text.column, ", \"fi\": ");
    AppendJsonString(out, text.finnish);
    out += ", \"en\": ";
    AppendJsonString(out, text.english);
    out += '}';
  }
  // An empty list closes on the same line, as "texts": [].
  out += texts.empty() ? "]}\n" : "\n]}\n";
  return out;
}

}  // namespace tatitati

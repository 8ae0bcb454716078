/*
 * Plays the intro through a sink that hands each frame to a flash analyser, then writes what was
 * found as text or JSON. Measuring a reduced picture takes two runs: the first, unreduced, yields
 * the spans to filter, and the second passes its frames through a reducer built from them. The
 * sink also gathers the scene starts and the first and last measured times, and these are read
 * only once a run has returned. Both report writers work from the finished report alone and expect
 * the desktop viewing first and the large screen second.
 */
#include "flash/flash_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "intro/demo.h"
#include "look/crt_look.h"
#include "run/time_point.h"

namespace tatitati {
namespace {

// The crt look is drawn at its smallest size, 800 x 600 for the 4:3 picture, and measured in
// the means of its 2 x 2 blocks in linear light (400 x 300): its beam lines are a fine,
// balanced pattern, which the thresholds leave out, and the means are the light it gives.
constexpr int kCrtWidth = 800;
constexpr int kCrtHeight = CrtLook::kMinHeight;

// Hands every frame of a run to the analysers (as the reduced picture where the reducer
// changes it, or through the crt look), and notes where the scenes start.
class MeasuringSink final : public FrameSink, public SceneListener {
 public:
  // The reducer is borrowed and may be null; otherwise it has to outlive the sink. Without a
  // `from`, measuring begins at time 0.
  MeasuringSink(const FlashRunSettings& settings, FlashReducer* reducer)
      : reducer_(reducer), from_(settings.from.value_or(0)) {
    const int w = settings.crt_look ? kCrtWidth / 2 : kScreenWidth;
    const int h = settings.crt_look ? kCrtHeight / 2 : kScreenHeight;
    if (settings.crt_look) {
      look_.emplace(kCrtWidth, kCrtHeight);
      drawn_.resize(static_cast<std::size_t>(kCrtWidth) * kCrtHeight);
      means_.resize(static_cast<std::size_t>(w) * h);
    }
    // The order of the viewings fixes the indices used later: Result(0) is the desktop and
    // Result(1) the large screen.
    analyser_ = std::make_unique<FlashAnalyser>(
        w, h, std::vector<Viewing>{kDesktopViewing, kLargeScreenViewing});
  }

  void ShowFrame(const Frame& frame) override {
    // The reducer sees every frame, as a recording's does; the analyser those from `from` on.
    const uint32_t* reduced =
        reducer_ ? reducer_->Apply(frame.time, frame.indices, frame.palette) : nullptr;
    // This test comes after the reducer's call because the filter carries its state from frame to
    // frame: started only at `from`, it would take that frame as it is instead of one already part
    // of the way there.
    if (frame.time < from_) return;
    if (!first_) first_ = frame.time;
    last_ = frame.time;
    if (look_) {
      // The look draws the frame's indices through its palette (the reduced picture is not
      // drawn with it); a frame like the one before draws the same picture.
      const bool same =
          !drawn_frame_.empty() &&
          std::equal(frame.indices, frame.indices + kScreenBytes, drawn_frame_.begin()) &&
          std::equal(frame.palette, frame.palette + kPaletteBytes,
                     drawn_frame_.begin() + kScreenBytes);
      // AddSame needs a picture before it. That holds here, since drawn_frame_ is filled only on
      // the path that goes on to AddXrgb; the emptiness test also keeps std::equal from reading an
      // empty vector.
      if (same) {
        analyser_->AddSame(frame.time);
        return;
      }
      // The palette is stored straight after the indices, at offset kScreenBytes, which is where
      // the comparison above looks for it.
      drawn_frame_.assign(frame.indices, frame.indices + kScreenBytes);
      drawn_frame_.insert(drawn_frame_.end(), frame.palette, frame.palette + kPaletteBytes);
      // The order matters: Draw fills drawn_, BlockMeans turns it into means_, and the analyser
      // then reads means_.
      look_->Draw(frame.indices, frame.palette, drawn_.data(), kCrtWidth);
      BlockMeans();
      analyser_->AddXrgb(frame.time, means_.data());
    } else if (reduced) {
      analyser_->AddXrgb(frame.time, reduced);
    } else {
      // Frames come here when there is no reducer and also when the reducer returned nullptr, so a
      // reduced run measures its untouched stretches from the original indices.
      analyser_->AddIndexed(frame.time, frame.indices, frame.palette);
    }
  }
  // A scene that is announced twice keeps its later start.
  void SceneStarted(Scene scene, Ticks time) override { starts_[static_cast<int>(scene)] = time; }

  std::unique_ptr<FlashAnalyser> analyser_;  // on a desktop screen and a large one
  SceneStarts starts_;
  // Empty until a frame is measured, so that a first frame at time 0 can be told from no frame at
  // all.
  std::optional<Ticks> first_;
  Ticks last_ = 0;

 private:
  FlashReducer* reducer_;
  Ticks from_;
  // The look's picture in the means of its 2 x 2 blocks.
  void BlockMeans() {
    for (int y = 0; y < kCrtHeight / 2; ++y)
      for (int x = 0; x < kCrtWidth / 2; ++x) {
        // Block (x, y) begins at pixel (2x, 2y) of the drawn picture: x = 3, y = 2 reads from 4 *
        // 800 + 6 = 3206 and the row below it, and is written to 2 * 400 + 3 = 803.
        const uint32_t* top = drawn_.data() + static_cast<std::size_t>(2 * y) * kCrtWidth + 2 * x;
        const uint32_t* bottom = top + kCrtWidth;
        uint32_t mean = 0;
        // Red, green and blue are averaged separately, at shifts 16, 8 and 0. The shift has to be
        // signed, as the loop ends when it reaches -8.
        for (int shift = 16; shift >= 0; shift -= 8) {
          const float sum = levels_.linear((top[0] >> shift) & 0xFF) +
                            levels_.linear((top[1] >> shift) & 0xFF) +
                            levels_.linear((bottom[0] >> shift) & 0xFF) +
                            levels_.linear((bottom[1] >> shift) & 0xFF);
          // Two black and two white pixels sum to 2.0, so the mean is 0.5 in linear light, which
          // is level 188; averaging the levels themselves would give about 128 and too dark a
          // picture.
          mean |= levels_.level(0.25f * sum) << shift;
        }
        means_[static_cast<std::size_t>(y) * (kCrtWidth / 2) + x] = mean;
      }
  }

  std::optional<CrtLook> look_;
  std::vector<uint32_t> drawn_, means_;
  std::vector<uint8_t> drawn_frame_;  // the indices and palette drawn last
  LightLevels levels_;
};

// The setup holds the sink's address twice, for frames and for scene starts, so the sink must live
// until the run is over. Only `to` is passed on; `from` is left to the sink, which has to see the
// earlier frames too.
RunSetup SetupOf(const FlashRunSettings& settings, MeasuringSink& sink) {
  RunSetup setup;
  setup.profile = settings.profile;
  setup.free_memory_bytes = settings.free_memory_bytes;
  setup.sink = &sink;
  setup.scenes = &sink;
  setup.stop_at = settings.to;
  return setup;
}

// The format must take exactly one double. Text beyond 63 characters is cut off.
std::string Printed(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A text already as wide as its column comes back unchanged, with no space after it. The test also
// keeps the unsigned subtraction from wrapping round.
std::string Padded(std::string text, std::size_t width) {
  // Widths count characters; the texts here are ASCII.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

const char* KindName(FlashKind kind) {
  return kind == FlashKind::General ? "general" : "red";
}

// The scene a time falls in, of those whose start is known.
std::string SceneOf(Ticks t, const SceneStarts& starts) {
  std::string name = "-";
  // The last match in index order wins, which is the scene running at t as long as scenes start in
  // that order. With starts at 0, 10 and 25 s, a time of 12 s gives the second scene; a time
  // before every known start gives "-".
  for (int i = 0; i < kSceneCount; ++i)
    if (starts[i] && *starts[i] <= t) name = kSceneNames[i];
  return name;
}

// Rounds to whole percents, so a share of 0.253 prints as "25 %" although it is above the limit of
// a quarter.
std::string Percent(double share) {
  return Printed("%.0f %%", 100.0 * share);
}

std::string PictureName(const FlashRunSettings& s) {
  std::string name = s.reduce ? "the reduced-flash picture" : "the original picture";
  if (s.crt_look) name += " with the crt look";
  return name;
}

// The stretches where the reduced picture differs, within the frames measured.
std::vector<ReducedSpan> ReducedWithin(const FlashReport& report) {
  std::vector<ReducedSpan> within;
  for (const ReducedSpan& span : report.reduced) {
    // Measured from 12 to 18 s, a span of 10 to 20 s is cut to 12 to 18 s. One of 5 to 8 s becomes
    // 12 to 8 s, start after end, and is dropped below; one that only touches the edge is kept.
    const ReducedSpan cut{std::max(span.start, report.first_time),
                          std::min(span.end, report.last_time)};
    if (cut.start <= cut.end) within.push_back(cut);
  }
  return within;
}

}  // namespace

// Takes only the machine and its memory from the caller, so the spans don't depend on the part or
// the look that is being measured.
std::vector<ReducedSpan> FindSpansToReduce(const Profile& profile, uint32_t free_memory_bytes) {
  FlashRunSettings original;
  original.profile = &profile;
  original.free_memory_bytes = free_memory_bytes;
  MeasuringSink sink(original, nullptr);
  RunIntro(SetupOf(original, sink));
  FlashResult both = sink.analyser_->Result(0);
  const FlashResult large = sink.analyser_->Result(1);
  // Only the spans are merged; the other fields of `both` remain the desktop's, and SpansToReduce
  // doesn't read them.
  both.spans.insert(both.spans.end(), large.spans.begin(), large.spans.end());
  // SpansToReduce compares each span with the last one it kept, so they must come in order of
  // start. With a margin of 1 s, a span of 50 to 52 s followed by one of 10 to 12 s would count as
  // overlapping, and the earlier stretch would be lost.
  std::sort(both.spans.begin(), both.spans.end(),
            [](const FlashSpan& a, const FlashSpan& b) { return a.start < b.start; });
  return SpansToReduce(both);
}

FlashReport MeasureFlashes(const FlashRunSettings& settings) {
  FlashReport report;
  report.settings = settings;
  std::optional<FlashReducer> reducer;
  if (settings.reduce) {
    report.reduced = FindSpansToReduce(*settings.profile, settings.free_memory_bytes);
    // The reducer takes its own copy of the spans, so the report keeps its list and can be
    // returned freely.
    reducer.emplace(report.reduced);
  }
  MeasuringSink sink(settings, reducer ? &*reducer : nullptr);
  report.run = RunIntro(SetupOf(settings, sink));
  report.scene_starts = sink.starts_;
  // If no frame was measured, both times are 0.
  report.first_time = sink.first_.value_or(0);
  report.last_time = sink.last_;
  report.viewed[0] = {"desktop", "the picture filling a 1024 x 768 screen at a typical distance",
                      kDesktopViewing, sink.analyser_->Result(0)};
  report.viewed[1] = {"large-screen",
                      "in fullscreen on a large screen (27-inch 16:9 at 60 cm, 41 degrees across)",
                      kLargeScreenViewing, sink.analyser_->Result(1)};
  return report;
}

std::string FlashReportText(const FlashReport& report) {
  const FlashRunSettings& s = report.settings;
  std::string text = "Flashes of " + PictureName(s) + " on the " + std::string(s.profile->name) +
                     ", " + std::to_string(report.viewed[0].result.frames) + " frames from " +
                     FormatClock(report.first_time) + " to " + FormatClock(report.last_time) +
                     ",\nagainst WCAG 2.2's general and red flash thresholds (at most three "
                     "flashes in any second,\nor a flashing area of at most a quarter of a "
                     "10-degree field).\n";
  for (const ViewedFlashes& v : report.viewed) {
    // Turns the first letter into a capital by its ASCII distance, so each meaning must start with
    // a small letter a to z.
    text += "\n" + std::string(1, static_cast<char>(v.meaning[0] - 'a' + 'A')) +
            v.meaning.substr(1) + ":\n";
    const FlashResult& r = v.result;
    if (r.spans.empty()) {
      text += "  no span breaks a threshold; the largest flashing area is " +
              Percent(r.largest_area_share[0]) + " of a field (general), " +
              Percent(r.largest_area_share[1]) + " (red)\n";
      continue;
    }
    // The widths 11, 11, 8, 11 and 7 are repeated in the rows below and have to change together
    // with them.
    text += "  " + Padded("start", 11) + Padded("end", 11) + Padded("scene", 8) +
            Padded("flashes/s", 11) + Padded("area", 7) + "threshold\n";
    for (const FlashSpan& span : r.spans)
      text += "  " + Padded(FormatClock(span.start), 11) + Padded(FormatClock(span.end), 11) +
              Padded(SceneOf(span.start, report.scene_starts), 8) +
              Padded(Printed("%.1f", span.flashes_per_second), 11) +
              Padded(Percent(span.area_share), 7) + KindName(span.kind) + "\n";
  }
  if (const auto reduced = ReducedWithin(report); !reduced.empty()) {
    text += "\nThe reduced picture is filtered in";
    for (std::size_t i = 0; i < reduced.size(); ++i)
      text += std::string(i == 0 ? " " : ", ") + FormatClock(reduced[i].start) + " to " +
              FormatClock(reduced[i].end);
    text += ".\n";
  }
  const bool desktop = report.viewed[0].result.passes(), large = report.viewed[1].result.passes();
  text += "\n";
  // The case where both pass must come first: the two tests after it look at one screen only and
  // take it that the other has failed.
  if (desktop && large)
    text +=
        "The run passes: no span breaks a flash threshold, on a desktop screen or a large "
        "one.\n";
  else if (large)
    text += "The run fails: it breaks a flash threshold on a desktop screen.\n";
  else if (desktop)
    text +=
        "The run fails on a large screen: it breaks a flash threshold there (it passes on a "
        "desktop screen).\n";
  else
    text += "The run fails: it breaks a flash threshold, on a desktop screen and a large one.\n";
  return text;
}

// The JSON is put together by hand and strings go in unescaped, so names must hold no quotes or
// backslashes. Times in seconds are numbers, while "start" and "end" are clock texts.
std::string FlashReportJson(const FlashReport& report) {
  const FlashRunSettings& s = report.settings;
  auto seconds = [](Ticks t) { return Printed("%.6f", Seconds(t)); };
  auto share = [](double v) { return Printed("%.4f", v); };
  auto rate = [](double v) { return Printed("%.2f", v); };
  std::string json = "{\"machine\":\"" + std::string(s.profile->name) + "\",\"flashes\":\"" +
                     (s.reduce ? "reduce" : "original") + "\",\"look\":\"" +
                     (s.crt_look ? "crt" : "sharp") + "\",\"from\":" + seconds(report.first_time) +
                     ",\"to\":" + seconds(report.last_time) +
                     ",\"frames\":" + std::to_string(report.viewed[0].result.frames) +
                     ",\"passes\":" + (report.passes() ? "true" : "false") + ",\"viewings\":[";
  for (std::size_t i = 0; i < report.viewed.size(); ++i) {
    const ViewedFlashes& v = report.viewed[i];
    const FlashResult& r = v.result;
    // The comma goes before every element but the first, so none is left trailing; the inner lists
    // do the same.
    json += std::string(i ? "," : "") + "{\"name\":\"" + v.name +
            "\",\"width_degrees\":" + Printed("%.1f", v.viewing.width_degrees) +
            ",\"height_degrees\":" + Printed("%.1f", v.viewing.height_degrees) +
            ",\"passes\":" + (r.passes() ? "true" : "false") +
            ",\"largest_area_share\":{\"general\":" + share(r.largest_area_share[0]) +
            ",\"red\":" + share(r.largest_area_share[1]) + "},\"spans\":[";
    for (std::size_t k = 0; k < r.spans.size(); ++k) {
      const FlashSpan& span = r.spans[k];
      json += std::string(k ? "," : "") + "{\"threshold\":\"" + KindName(span.kind) +
              "\",\"start\":\"" + FormatClock(span.start) + "\",\"end\":\"" +
              FormatClock(span.end) + "\",\"start_seconds\":" + seconds(span.start) +
              ",\"end_seconds\":" + seconds(span.end) + ",\"scene\":\"" +
              SceneOf(span.start, report.scene_starts) +
              "\",\"flashes_per_second\":" + rate(span.flashes_per_second) +
              ",\"area_share\":" + share(span.area_share) + "}";
    }
    json += "]}";
  }
  json += "],\"reduced\":[";
  // Without reduction the list is empty, and the key is still written with an empty array.
  const auto reduced = ReducedWithin(report);
  for (std::size_t i = 0; i < reduced.size(); ++i)
    json += std::string(i ? "," : "") + "{\"start_seconds\":" + seconds(reduced[i].start) +
            ",\"end_seconds\":" + seconds(reduced[i].end) + "}";
  json += "]}\n";
  return json;
}

}  // namespace tatitati

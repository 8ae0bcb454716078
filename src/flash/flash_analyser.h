#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "machine/time.h"

namespace tatitati {

// The photosensitivity thresholds of WCAG 2.2 (success criterion 2.3.1, "general flash and red
// flash thresholds"), measured on a sequence of pictures with their times.
//
// At every place of the picture (a pixel) two signals are followed in time: its relative
// luminance, and its saturated red, (R - G - B) x 320 with negative values set to zero. A
// transition is the change between a peak and the valley next to it (or a valley and the next
// peak); one counts when it is large enough:
//   - general: 0.1 or more of relative luminance, with the darker of its two states below 0.8;
//   - red: more than 20 of the red signal, with either state a saturated red,
//     R / (R + G + B) >= 0.8.
// (WCAG 2.2's definition of the thresholds and its note on transitions, "between adjacent
// peaks and valleys"; a move back smaller than the threshold makes no peak or valley.)
// A flash is a pair of opposing transitions, so a place flashes more than three times a second
// when more than six of its transitions of one kind fall within one second (the second that
// ends at each picture): seven make three and a half flashes, as the analysis tools of
// broadcast practice count them. The area rule: the picture breaks a threshold where the places
// that flash so take up more than a quarter of some 10-degree field of view, a rectangle of the
// picture as large as WCAG's 341 x 256 pixels of a 1024 x 768 screen at a typical distance.
// Places flashing in the same second count together, whatever their phase: this is the
// cautious reading of "flashes occurring concurrently".

// R, G, B in 0..1 of a colour's 8-bit component, as WCAG 2.2's definition of relative
// luminance says for sRGB: c / 255, then c / 12.92 up to 0.03928, ((c + 0.055) / 1.055) ^ 2.4
// above.
double LinearComponent(uint8_t c8);

// Relative luminance (WCAG 2.2's definition): 0.2126 R + 0.7152 G + 0.0722 B of the linear
// components.
double RelativeLuminance(uint8_t r8, uint8_t g8, uint8_t b8);

// The red flash rule's two measures of a colour, after the working definition of "a pair of
// opposing transitions involving a saturated red" that WCAG 2.2's note quotes from
// HARDING-BINNIE: (R - G - B) x 320 of the linear components, negative values set to zero, and
// whether the colour is a saturated red, R / (R + G + B) >= 0.8 (black is none). (The note's
// newer definition, by chromaticity in the CIE 1976 UCS diagram, is not the one used.)
double RedAmount(uint8_t r8, uint8_t g8, uint8_t b8);
bool SaturatedRed(uint8_t r8, uint8_t g8, uint8_t b8);

// How large the picture is in the field of view, in degrees across and down.
struct Viewing {
  double width_degrees;
  double height_degrees;
};
// The picture filling a 1024 x 768 screen at a typical distance (15-17 inches at 22-26
// inches): WCAG takes 341 x 256 of its pixels as a 10-degree field, so the screen spans 30 by
// 22.5 degrees.
inline constexpr Viewing kDesktopViewing{30.0, 22.5};
// The picture in fullscreen on a large screen: a 27-inch 16:9 monitor seen from 60 cm, the 4:3
// picture its full height (33.6 cm) and 44.8 cm wide, 2 atan(22.4 / 60) = 41 degrees across
// and 2 atan(16.8 / 60) = 31 degrees down.
inline constexpr Viewing kLargeScreenViewing{41.0, 31.0};

// The 10-degree field: 10 degrees across and 7.5 down, WCAG's 341 x 256 rectangle.
inline constexpr double kFieldWidthDegrees = 10.0;
inline constexpr double kFieldHeightDegrees = 7.5;

enum class FlashKind { General, Red };

// A stretch of pictures that breaks a threshold: from the first picture whose past second
// breaks it to the last one, where the gaps between such pictures are shorter than a second.
struct FlashSpan {
  FlashKind kind;
  Ticks start;
  Ticks end;
  double flashes_per_second;  // the most, on the mean over the flashing places of a field
  double area_share;          // the largest flashing area, a share of the 10-degree field
};

struct FlashResult {
  std::vector<FlashSpan> spans;  // in order of start
  int64_t frames = 0;
  // The largest flashing area anywhere in the run, for each kind, as a share of the field (it
  // breaks the threshold above 0.25), and the flash rate there.
  std::array<double, 2> largest_area_share{};
  std::array<double, 2> flashes_per_second{};
  bool passes() const { return spans.empty(); }
};

class FlashAnalyser {
 public:
  // The area rule's share of the field: more than this is too much.
  static constexpr double kAreaLimit = 0.25;
  // More transitions than this in one second are more than three flashes.
  static constexpr int kMostTransitions = 6;

  // Pictures of width x height pixels, seen in each of the ways `viewings` says (measured
  // together: the places' flashes are the same, only the field's size differs).
  FlashAnalyser(int width, int height, const std::vector<Viewing>& viewings = {kDesktopViewing});

  // The next picture, at `time` (later than the one before): palette indices with the VGA's
  // 6-bit palette (widened by the one colour rule), or 0xXXRRGGBB pixels. Allocates nothing
  // once the past second's pictures have been seen.
  void AddIndexed(Ticks time, const uint8_t* indices, const uint8_t* palette6);
  void AddXrgb(Ticks time, const uint32_t* pixels);
  // The same picture as the one before, again (after at least one picture).
  void AddSame(Ticks time);

  // What the pictures so far show, seen the way viewings[which] says.
  FlashResult Result(std::size_t which = 0) const;

 private:
  // The state of one signal at every place: the last peak or valley, the farthest value since,
  // and which way it went (+1, -1, 0 before it moved).
  struct Signal {
    std::vector<float> anchor, run;
    std::vector<int8_t> direction;
    std::vector<uint8_t> flags;    // kCounted, kAnchorRed, kRunRed
    std::vector<uint16_t> counts;  // transitions in the past second
  };
  struct Past {
    Ticks time;
    int marks;                    // places with a transition in it
    std::vector<uint8_t> marked;  // bit 0 general, bit 1 red
  };

  void Levels(uint32_t r8, uint32_t g8, uint32_t b8, float& luminance, float& red,
              uint8_t& saturated) const;
  void Step(Ticks time);
  void Track(Signal& s, const float* values, const uint8_t* red, float threshold, bool general,
             uint8_t bit, std::vector<uint8_t>& marked, int& marks);
  // The largest count of flashing places in a field, with the mean transitions there, for
  // each way of seeing the picture.
  void Measure(Ticks time, int kind);

  // One way of seeing the picture: its field and what was found.
  struct Seen {
    int window_w, window_h;  // the field in whole pixels, within the picture
    double field_area;       // and its exact area
    std::array<std::vector<FlashSpan>, 2> spans;
    std::array<Ticks, 2> last_exceeding{};
    std::array<bool, 2> open{};
    std::array<double, 2> largest{}, largest_rate{};
  };

  int w_, h_, n_;
  std::vector<Seen> seen_;
  std::array<Signal, 2> signals_;
  std::array<int, 2> flashing_{};  // places with more than kMostTransitions, of each kind
  std::vector<float> luminance_, red_amount_;
  std::vector<uint8_t> saturated_;
  std::vector<uint8_t> last_indices_;  // of the indexed picture before
  std::deque<Past> past_;
  std::vector<std::vector<uint8_t>> spare_;
  std::vector<int32_t> table_;  // summed areas of flashing places
  std::vector<int32_t> sums_;   // the counts of a row of fields
  // The palette last turned into the signals' levels.
  std::array<uint8_t, 768> palette_{};
  bool palette_known_ = false;
  std::array<float, 256> palette_luminance_{}, palette_red_{};
  std::array<uint8_t, 256> palette_saturated_{};
  std::array<float, 256> linear_{};
  int64_t frames_ = 0;
  bool same_ = false;  // this picture is the one before, level for level
};

}  // namespace tatitati

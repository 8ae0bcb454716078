#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/display.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace tatitati {

// A frame of the run as it was, shared by the recorded frames that show it.
struct Picture {
  std::array<uint8_t, kScreenBytes> indices;
  std::array<uint8_t, kPaletteBytes> palette;
  std::vector<uint32_t> pixels;  // the reduced-flash picture instead, when it has one
};

// A stretch of the recording made by one encoder on a thread of its own, starting with a key
// frame, so that the parts, one after the other, make the stream. (Where one encoder makes them
// all, it goes on from one part to the next: a part's last packets may come with the next.)
struct Part {
  int64_t first = 0;  // the index of its first frame
  std::vector<std::shared_ptr<const Picture>> pictures;
  std::vector<AVPacket*> packets;  // the result, in decoding order
  std::string error;
  bool last = false;  // the recording's last part: its encoder gives out what it holds
  bool done = false;

  Part() = default;
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;
  ~Part() {
    for (AVPacket*& p : packets) av_packet_free(&p);
  }
};

}  // namespace tatitati

#pragma once

#include <string>

#include "host/record/encoder.h"

namespace tatitati {

// The encoder module, opened by MakeEncoderWriter (LoadModule), and its one entry by this
// name: a new video writer, which the caller owns.
struct EncoderModule {
  static constexpr const char* kFile = "tatitati-encoder.so";
  static constexpr const char* kEntry = "tatitati_make_encoder_writer";
  using Entry = FrameWriter*(const EncoderSettings& settings, const std::string& target,
                             bool overwrite);
};

}  // namespace tatitati

// The entry, defined by the module alone (host/encoder/module.cpp).
extern "C"
    [[gnu::visibility("default")]] tatitati::EncoderModule::Entry tatitati_make_encoder_writer;

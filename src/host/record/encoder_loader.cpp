/*
 * Loads the video encoder module when a video writer is first asked for, then passes each request
 * to the entry found there.
 */
#include <fmt/format.h>

#include "host/common/host_error.h"
#include "host/modules/module.h"
#include "host/record/encoder.h"
#include "host/record/encoder_module.h"

namespace tatitati {
namespace {

EncoderModule::Entry* LoadEncoderModule() {
#ifdef TATITATI_ENCODER_MODULE
  const std::string build_path = TATITATI_ENCODER_MODULE;
#else
  const std::string build_path;
#endif
  try {
    return LoadModule<EncoderModule>(build_path);
  } catch (const ModuleRefused&) {
    throw;  // there, but damaged, planted or without the memory: its own line says so
  } catch (const HostError& e) {
    throw HostError(fmt::format(
        "no video encoder (FFmpeg) for this recording; .gif and .png recordings need none: {}",
        e.what()));
  }
}

}  // namespace

std::unique_ptr<FrameWriter> MakeEncoderWriter(const EncoderSettings& settings,
                                               const std::string& target, bool overwrite) {
  // Initialised by the first call and kept for later ones; if loading throws, the static stays
  // unset and the next call tries again.
  static EncoderModule::Entry* const make = LoadEncoderModule();
  // The entry hands over a bare pointer that the caller owns, so it is wrapped at once.
  return std::unique_ptr<FrameWriter>(make(settings, target, overwrite));
}

}  // namespace tatitati

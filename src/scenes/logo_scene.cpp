#include "sequencer/demo.h"

namespace tatitati {

void Demo::LogoScene() {}

}  // namespace tatitati

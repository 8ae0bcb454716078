#include "sequencer/demo.h"

namespace tatitati {

void Demo::TitleScene() {}

}  // namespace tatitati

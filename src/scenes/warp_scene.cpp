#include "sequencer/demo.h"

namespace tatitati {

void Demo::WarpScene() {}

}  // namespace tatitati

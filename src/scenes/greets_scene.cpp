#include "sequencer/demo.h"

namespace tatitati {

void Demo::GreetsScene() {}

}  // namespace tatitati

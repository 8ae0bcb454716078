#pragma once

#include <cstdint>
#include <string_view>

// The page's side of the inspector (web/inspect.js, and its module web/src/inspect_main.cpp).
namespace tatitati::web {

// Tells the page's inspector the run's machine and free memory, which its module runs with.
void TellInspector(std::string_view machine, uint32_t free_memory_bytes);

}  // namespace tatitati::web

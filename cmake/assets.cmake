# The program's built-in pictures: the committed indexed PNGs under assets/pictures/ are checked
# and packed into a C++ source holding the asset block, compiled into tatitati_intro. The packer
# is a small native program; a cross build (the web build) cannot run what it compiles, so it
# points TATITATI_ASSET_PACKER at the packer of a native build instead.

set(TATITATI_ASSET_PACKER "" CACHE FILEPATH
    "Asset packer to run instead of building one (e.g. build/release/tatitati_asset_packer)")

set(TATITATI_ASSET_PICTURES_DIR ${PROJECT_SOURCE_DIR}/assets/pictures)
set(_tatitati_pictures ${TATITATI_ASSET_PICTURES_DIR}/title.png ${TATITATI_ASSET_PICTURES_DIR}/warp.png
                       ${TATITATI_ASSET_PICTURES_DIR}/logo.png ${TATITATI_ASSET_PICTURES_DIR}/greets.png)
set(_tatitati_block_source ${PROJECT_BINARY_DIR}/generated/asset_block_image.cpp)

if(TATITATI_ASSET_PACKER)
  if(NOT EXISTS "${TATITATI_ASSET_PACKER}")
    message(FATAL_ERROR "TATITATI_ASSET_PACKER is set to ${TATITATI_ASSET_PACKER}, which does "
                        "not exist: build a native tree first (its tatitati_asset_packer).")
  endif()
  set(TATITATI_ASSET_PACKER_COMMAND ${TATITATI_ASSET_PACKER})
  set(_tatitati_packer_depends ${TATITATI_ASSET_PACKER})
elseif(CMAKE_CROSSCOMPILING OR EMSCRIPTEN)
  message(FATAL_ERROR "This build cannot run a packer it compiles itself. Build a native tree "
                      "first and configure this one with "
                      "-DTATITATI_ASSET_PACKER=<native build>/tatitati_asset_packer.")
else()
  find_package(PNG REQUIRED)
  tatitati_library(tatitati_png FOLDERS png PRIVATE PNG::PNG)
  add_executable(tatitati_asset_packer tools/asset_packer.cpp)
  # The packer checks pictures against the block's layout and the colour rule: it reads their
  # headers, and runs before there is an intro to link.
  target_include_directories(tatitati_asset_packer PRIVATE
                             ${PROJECT_BINARY_DIR}/include/tatitati_intro
                             ${PROJECT_BINARY_DIR}/include/tatitati_machine
                             ${PROJECT_BINARY_DIR}/include/tatitati_run)
  target_link_libraries(tatitati_asset_packer PRIVATE tatitati_png tatitati_warnings)
  set_target_properties(tatitati_asset_packer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  set(TATITATI_ASSET_PACKER_COMMAND $<TARGET_FILE:tatitati_asset_packer>)
  set(_tatitati_packer_depends tatitati_asset_packer)
endif()

add_custom_command(
  OUTPUT ${_tatitati_block_source}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND ${TATITATI_ASSET_PACKER_COMMAND}
          --title ${TATITATI_ASSET_PICTURES_DIR}/title.png --warp ${TATITATI_ASSET_PICTURES_DIR}/warp.png
          --logo ${TATITATI_ASSET_PICTURES_DIR}/logo.png --greets ${TATITATI_ASSET_PICTURES_DIR}/greets.png
          --out ${_tatitati_block_source}
  DEPENDS ${_tatitati_packer_depends} ${_tatitati_pictures}
  COMMENT "Checking and packing the built-in pictures into the asset block"
  VERBATIM)
target_sources(tatitati_intro PRIVATE ${_tatitati_block_source})

# The packer's own tests run it on bad pictures, so the test program needs to know where it is.
# The test target is made later (tests/), hence the deferred call.
function(_tatitati_asset_packer_for_tests)
  if(TARGET unit_tests)
    target_compile_definitions(unit_tests PRIVATE
                               TATITATI_ASSET_PACKER_PATH="${TATITATI_ASSET_PACKER_COMMAND}")
    if(TARGET tatitati_asset_packer)
      add_dependencies(unit_tests tatitati_asset_packer)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _tatitati_asset_packer_for_tests)

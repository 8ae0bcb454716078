#include <array>
#include <cstdint>

#include "cube/cube_engine.h"
#include "cube/cube_state.h"
#include "intro/asset_block.h"
#include "intro/demo.h"

namespace tatitati {
namespace {

// The cube's twelve edges, drawn in this order, each from its first corner to its second: the
// direction decides which pixels a line chooses.
struct Edge {
  int from, to;
};

constexpr std::array<Edge, 12> CubeEdges = {{
    {0, 1},
    {2, 3},
    {6, 7},
    {4, 5},
    {0, 4},
    {6, 2},
    {6, 5},
    {4, 7},
    {0, 3},
    {5, 1},
    {3, 7},
    {2, 1},
}};

}  // namespace

// The last scene: the photograph on the right behind a divider, a trembling wire-frame cube
// turning in a window cut into it for 2000 frames, one per retrace at most, with the greetings
// written on the left at fixed frames; then the screen scrolls away and the closing texts hold.
void Demo::GreetsScene() {
  CubeState state;
  std::array<Real6, 8> rotX, rotY, rotZ;
  std::array<int16_t, 8> screenX{}, screenY{};
  int16_t frame;

  for (uint16_t r = 0; r <= 200; ++r)
    MoveBytes(GreetsPicture + r * 130, VideoMemory + r * 320 + 180, 130);
  SetPaletteBlock(GreetsPalette);
  BuildAngleTables(state);
  state.angleA = 0;
  state.angleB = 0;
  state.angleC = 0;
  state.modelPos = 0;
  LoadCubeModel(state, Bytes(AssetBlock) + CubeVertexTable.offset);
  DrawLine(140, 0, 140, 198, 250, VideoMemory);
  frame = 0;
  EndLine();
  EndLine();
  EndLine();
  EndLine();

  do {
    BuildRotationMatrix(state);
    for (uint16_t i = 0; i < 8; ++i) {
      state.scale = static_cast<int16_t>(150 + RandomBelow(RandomSeed, 95));
      RotateVertex(state, state.modelX[i], state.modelY[i], state.modelZ[i], rotX[i], rotY[i],
                   rotZ[i]);
      ProjectVertex(state, rotX[i], rotY[i], rotZ[i], screenX[i], screenY[i]);
    }
    Spend(Work::CubeFrame, 1);
    for (const Edge& edge : CubeEdges) {
      DrawLine(static_cast<uint16_t>(screenX[edge.from]), static_cast<uint16_t>(screenY[edge.from]),
               static_cast<uint16_t>(screenX[edge.to]), static_cast<uint16_t>(screenY[edge.to]),
               255, VideoMemory);
    }
    state.angleA = static_cast<int16_t>((state.angleA + 1) % 360);
    state.angleB = static_cast<int16_t>((state.angleB + 2) % 360);
    state.angleC = static_cast<int16_t>((state.angleC + 3) % 360);
    WaitRetrace();
    for (uint16_t y = 118; y <= 163; ++y) DrawLine(222, y, 266, y, 0, VideoMemory);

    switch (frame) {
      case 300:
        WriteText(" VORTAMI GREETS:");
        EndLine();
        break;
      case 400:
        EndLine();
        WriteText("     ");
        WriteText("VELTOR");
        EndLine();
        break;
      case 500:
        EndLine();
        WriteText("     ");
        WriteText("KASUNI");
        EndLine();
        break;
      case 600:
        EndLine();
        WriteText("     ");
        WriteText("TIPARO");
        EndLine();
        break;
      case 700:
        EndLine();
        WriteText("     ");
        WriteText("HUMELI");
        EndLine();
        break;
      case 800:
        EndLine();
        WriteText("   JOO KETÄÄN");
        EndLine();
        WriteText(" ENNENKÄÄN OLLA");
        EndLine();
        WriteText("    TUNNETTU.");
        EndLine();
        EndLine();
        break;
      default:
        break;
    }
    ++frame;
  } while (frame != 2000);

  // Lift the whole screen by 0, 1, ..., 30 rows in turn, unpaced.
  for (frame = 0; frame <= 30; ++frame) {
    MoveBytes(VideoMemory + frame * 320, VideoMemory + 0,
              static_cast<uint16_t>(64000 - frame * 320));
  }

  SetVideoMode(0x13);
  EndLine();
  EndLine();
  EndLine();
  EndLine();
  WriteText("         TÄDIT LÄKS. NIIN MEKIN.");
  EndLine();
  WriteText("         PIDÄS KIVAA, SYÖ LIHAA.");
  EndLine();
  EndLine();
  WriteText("            - VORTAMI 1997 -  ");
  EndLine();
  WriteText("            AIKAAMME  EDELLÄ   ");
  EndLine();
  EndLine();
  EndLine();
  EndLine();
  DelayMs(1000);
  WriteText("      JA TERKKUI MEIÄN TOF-INTROLLE ");
  EndLine();
  DelayMs(4000);
}

}  // namespace tatitati

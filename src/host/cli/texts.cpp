#include "host/cli/texts.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "host/output/output_file.h"
#include "run/intro_texts.h"
#include "run/program.h"
#include "run/run_map.h"
#include "run/time_point.h"

namespace tatitati {

int PrintTexts(const Options& o, std::optional<Ticks> from, std::optional<Ticks> to,
               RunMapOnce& map) {
  std::vector<IntroText> texts;
  // A text is in when its frame is: from the frame --from stands for, before --to's.
  for (const IntroText& text : map.Get().texts)
    if ((!from || text.frame >= FirstFrameAt(*from)) && (!to || text.frame < FirstFrameAt(*to)))
      texts.push_back(text);
  const std::string out =
      o.texts == Options::Texts::Json ? TextsJson(texts, o.profile->name) : TextsTable(texts);
  OutputFile file = OutputFile::StandardOutput();
  file.Write(out.data(), out.size());
  file.Commit();
  return kExitOk;
}

}  // namespace tatitati

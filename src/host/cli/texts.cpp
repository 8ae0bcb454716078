#include "host/cli/texts.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "host/output/output_file.h"
#include "run/intro_texts.h"
#include "run/program.h"
#include "run/time_point.h"

namespace tatitati {

int PrintTexts(const Options& o) {
  const auto [from, to] = ResolveTimePoints(o.from, o.to, *o.profile, o.free_memory_bytes);
  if (from && to && *from >= *to)
    return UsageError(fmt::format("--from ({:.3f} s) must come before --to ({:.3f} s)",
                                  Seconds(*from), Seconds(*to)));
  std::vector<IntroText> texts;
  // A text is in when its frame is: from the frame --from stands for, before --to's.
  for (IntroText& text : IntroTexts(*o.profile, o.free_memory_bytes))
    if ((!from || text.frame >= FirstFrameAt(*from)) && (!to || text.frame < FirstFrameAt(*to)))
      texts.push_back(std::move(text));
  const std::string out =
      o.texts == Options::Texts::Json ? TextsJson(texts, o.profile->name) : TextsTable(texts);
  OutputFile file = OutputFile::StandardOutput();
  file.Write(out.data(), out.size());
  file.Commit();
  return kExitOk;
}

}  // namespace tatitati

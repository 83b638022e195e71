// A DVD's title set: the video of one title stored as VTS_nn_1.VOB, VTS_nn_2.VOB, ... (parts
// of at most 1 GiB, cut between packs), which only make sense joined. Here the file's name
// decides, not its content: any part whose siblings sit beside it stands for the whole title,
// from part 1 on. (VTS_nn_0.VOB is the title set's menu, a file of its own.)
#pragma once

#include <string>
#include <vector>

namespace media::ps {

// The parts of the title `path` belongs to, in order (VTS_nn_1.VOB and each next part that
// exists beside it, named in the same case); just `path` when it is no title part or part 1
// is not there.
std::vector<std::string> TitleSetParts(const std::string& path);

}  // namespace media::ps

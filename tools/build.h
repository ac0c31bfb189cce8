// `grimble-assets build`: every data file of the game from assets/.
#pragma once

#include <string>

namespace assets {

void BuildAll(const std::string& assetsDir, const std::string& outDir);

// One sprite source to one sheet file, for artists trying out a sheet.
void CompileSheet(const std::string& source, const std::string& out);

}  // namespace assets

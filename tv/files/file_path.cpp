/*
 * Splits, joins and normalises path names as text; only CurrentDirectory and IsDirectoryName ask
 * the system anything. FullName joins two parts and leaves the clean-up to ExpandPath, which makes
 * the path absolute and rebuilds it from its components.
 */
#include "tv/files/file_path.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tv {

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

TSplitName SplitFileName(std::string_view text) {
  const size_t slash = text.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(text)};
  return {std::string(text.substr(0, slash + 1)), std::string(text.substr(slash + 1))};
}

namespace {

std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  // ERANGE means the buffer is too small: 4096 bytes become 8192, and so on until the path fits.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "/";  // the current directory is gone
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace

std::string ExpandPath(std::string_view path) {
  std::string full = !path.empty() && path[0] == '/' ? std::string()
                                                      : CurrentDirectory() + "/";
  full.append(path);
  std::vector<std::string_view> parts;
  // The parts are views into full, so full must not change from here on. "/a//b/../c" leaves the
  // parts a and c, giving "/a/c".
  const std::string_view all = full;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find('/', start);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view part = all.substr(start, end - start);
    if (part == "..") {
      // At the root ".." has nothing to remove: "/../a" is "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string_view part : parts) {
    result += '/';
    result.append(part);
  }
  return result.empty() ? "/" : result;
}

std::string FullName(std::string_view dir, std::string_view name) {
  if (!name.empty() && name[0] == '/') return ExpandPath(name);
  std::string joined(dir);
  // An empty dir gets no '/': "x" must stay relative to the current directory and not become "/x".
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined.append(name);
  return ExpandPath(joined);
}

bool IsDirectoryName(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return false;
  struct stat st;
  return ::stat(std::string(text).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tv

#pragma once
// Helpers for file names typed into a file dialog. Names are bytes; only
// '/' separates components. Paths are made absolute and tidied lexically,
// as the classic runtime did: "a/b/../c" is "a/c" whatever "b" links to.
#include <string>
#include <string_view>

namespace tv {

// True when `text` holds a '*' or '?' wildcard.
bool HasWildcards(std::string_view text);

// `text` cut after its last '/': Dir keeps that '/', and is empty when
// there is none ("*.txt" is Dir "", Name "*.txt").
struct TSplitName {
  std::string Dir;
  std::string Name;
};
TSplitName SplitFileName(std::string_view text);

// `path` made absolute (from the current directory when relative), with
// "//", "." and ".." taken out; no trailing '/' except for the root itself.
std::string ExpandPath(std::string_view path);

// The full name of `name` in `dir`: `name` itself when absolute.
std::string FullName(std::string_view dir, std::string_view name);

// True when `text` names an existing directory.
bool IsDirectoryName(std::string_view text);

}  // namespace tv

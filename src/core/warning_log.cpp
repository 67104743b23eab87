/*
 * Lays out warnings and keeps them. warningParagraph wraps sentences for display, and warningLine
 * folds such a layout back into one line. Both write overloads send the text on unchanged and
 * append its one-line form to lines_; print formats its arguments first and then goes through
 * write.
 */
#include "core/warning_log.h"

#include <cstdarg>
#include <cstdio>

namespace varnik {

namespace {

constexpr const char* kPrefix = "[Warning] ";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::string warningParagraph(const std::string& sentences) {
  // Lines of at most this many characters, continuation lines under the text.
  constexpr std::size_t kWidth = 90;
  const std::string indent = "          ";
  std::string text;
  std::string line = "[Warning]";
  std::size_t start = 0;
  while (start < sentences.size()) {
    std::size_t end = sentences.find(' ', start);
    if (end == std::string::npos) end = sentences.size();
    if (sentences.compare(start, end - start, "<") == 0) {
      // A file name written "< name >" stays on one line with its brackets, blanks and all.
      const std::size_t close = sentences.find(" >", end);
      if (close != std::string::npos) {
        // Searching from behind the bracket keeps punctuation attached: "< my file >." is one
        // word.
        end = sentences.find(' ', close + 2);
        if (end == std::string::npos) end = sentences.size();
      }
    }
    const std::string word = sentences.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    // After 85 characters a word of 4 just fits and one of 5 wraps. The second test keeps an
    // overlong first word beside the marker, whose 9 characters do not exceed the indent's 10.
    if (line.size() + 1 + word.size() > kWidth && line.size() > indent.size()) {
      text += "\n" + line;
      line = indent + word;
    } else {
      line += " " + word;
    }
  }
  return text + "\n" + line;
}

std::string warningLine(const std::string& text) {
  std::string line;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t first = start;
    std::size_t last = end;
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    // Blank lines add nothing, so "\n[Warning] A\n  b" is "[Warning] A b" after the loop and "A b"
    // once the prefix is erased.
    if (last > first) {
      if (!line.empty()) line += ' ';
      line.append(text, first, last - first);
    }
    start = end + 1;
  }
  const std::string prefix = kPrefix;
  if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
  return line;
}

void WarningLog::write(TextOutput& out, const std::string& text) {
  out.put(text);
  lines_.push_back(warningLine(text));
}

void WarningLog::write(const std::vector<TextOutput*>& outputs, const std::string& text) {
  for (TextOutput* out : outputs) out->put(text);
  lines_.push_back(warningLine(text));
}

void WarningLog::print(TextOutput& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring call leaves args unusable for a second pass, so the copy must be taken before
  // it.
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  // When formatting fails or yields nothing, text stays empty, yet write still runs and logs an
  // empty line.
  if (needed > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    text.assign(buffer.data(), static_cast<std::size_t>(needed));
  }
  va_end(copy);
  write(out, text);
}

}  // namespace varnik

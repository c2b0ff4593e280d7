/*
 * Reads and writes key/value text, either as one flat table or split into sections. Both loaders
 * go line by line through S_get_kv, which separates key from value, undoes the escapes and pulls
 * in further lines when a value ends in an open backslash. Writing goes the other way: S_quote
 * escapes values so that S_unquote restores them, while list and dump print them raw. The tables
 * are ordered maps, so output comes in key order and a later duplicate key replaces the earlier
 * value.
 */
#include "core/properties.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>

namespace prj {

const char PropertiesUtil::S_space[] = " \t\f";
const char PropertiesUtil::S_equal[] = ":=";
const char PropertiesUtil::S_key_term[] = ":= \t\f";

std::string Properties::getProperty(const std::string& key, const std::string& defaultValue) const {
  auto it = value_container.find(key);
  return it == value_container.end() ? defaultValue : it->second;
}

void Properties::setProperty(const std::string& key, const std::string& value) {
  value_container[key] = value;
}

// Entries already in the table stay unless the stream names them again. A last line without a
// newline still counts: getline delivers it and sets end of file, so the loop ends after storing
// it.
void Properties::load(std::istream& strm) {
  // good() rather than !eof(): a failing stream must not spin forever.
  while (strm.good()) {
    std::string key, value;
    PropertiesUtil::S_get_kv(strm, key, value);
    if (!key.empty()) value_container[key] = value;
  }
}

void Properties::store(std::ostream& strm, const std::string& comments) const {
  if (!comments.empty()) strm << "#" << comments << "\n";
  char stamp[128] = "";
  std::time_t now = std::time(nullptr);
  std::tm tmv;
  if (localtime_r(&now, &tmv)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %Z", &tmv);
  strm << "#" << stamp << "\n";
  for (const auto& kv : value_container)
    strm << kv.first << "=" << PropertiesUtil::S_quote(kv.second) << "\n";
}

void Properties::list(std::ostream& strm) const {
  for (const auto& kv : value_container) strm << kv.first << "=" << kv.second << "\n";
}

bool PropertiesUtil::S_get_next_line(std::istream& strm, std::string& out) {
  out.clear();
  if (!std::getline(strm, out)) return false;
  // read_from_file opens its stream in binary mode, so the carriage return of a CRLF line end
  // arrives as data and would otherwise become part of the value.
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return true;
}

std::string PropertiesUtil::S_ignore_leading_space(const std::string& in) {
  size_t p = in.find_first_not_of(S_space);
  return p == std::string::npos ? std::string() : in.substr(p);
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns each backslash pair into one character; an unknown pair such as \q yields just the q. A
// lone backslash at the end adds nothing and sets is_continue, whereas two at the end are a
// literal backslash and do not continue.
std::string PropertiesUtil::S_unquote(const std::string& in, bool& is_continue) {
  is_continue = false;
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i + 1 == in.size()) {
      is_continue = true;
      break;
    }
    char e = in[++i];
    switch (e) {
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Up to two hex digits; with none, the x stands for itself and
        // nothing after it is swallowed.
        int v = 0, n = 0;
        // \x41B gives 'A' followed by a plain B, and \x4g gives the character of code 4 followed
        // by g.
        while (n < 2 && i + 1 < in.size() && hex_digit(in[i + 1]) >= 0) {
          v = v * 16 + hex_digit(in[++i]);
          ++n;
        }
        out += n ? char(v) : 'x';
        break;
      }
      default:
        out += e;
        break;
    }
  }
  return out;
}

// Joins lines until one does not end in an open backslash or the stream runs out. Comment marks
// are not looked for here, so a continued line starting with '#' becomes part of the value.
std::string PropertiesUtil::S_get_cooked_line(std::istream& strm) {
  std::string out, line;
  while (S_get_next_line(strm, line)) {
    bool cont = false;
    out += S_unquote(S_ignore_leading_space(line), cont);
    if (!cont) break;
  }
  return out;
}

void PropertiesUtil::S_get_kv(std::istream& strm, std::string& key, std::string& value) {
  key.clear();
  value.clear();
  std::string line;
  if (!S_get_next_line(strm, line)) return;
  size_t p = line.find_first_not_of(S_space);
  if (p == std::string::npos) return;
  if (line[p] == '#' || line[p] == '!') return;
  // The key's first character is taken as is, even a separator.
  size_t e = line.find_first_of(S_key_term, p + 1);
  if (e == std::string::npos) {
    key = line.substr(p);
    return;
  }
  key = line.substr(p, e - p);
  // With "a = b" the key ends at the blank and this search goes on to the '='. If other text comes
  // first, as in "a b=c", the key is a and its value stays empty.
  size_t s = line.find_first_not_of(S_space, e);
  if (s == std::string::npos || (line[s] != ':' && line[s] != '=')) return;
  bool cont = false;
  value = S_unquote(S_ignore_leading_space(line.substr(s + 1)), cont);
  if (cont) value += S_get_cooked_line(strm);
}

std::string PropertiesUtil::S_quote(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // As a signed char, a byte of 128 or more would be negative and miss both ranges below;
    // unsigned, it passes through unchanged, which keeps UTF-8 text intact.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '!':
      case '#':
      case ':':
      case '=':
      case '\\':
        out += '\\';
        out += ch;
        break;
      default:
        if ((c >= 32 && c <= 126) || c >= 128) {
          out += ch;
        } else {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        }
        break;
    }
  }
  return out;
}

}  // namespace prj

void SectionData::dump(std::ostream& strm, const std::string& prefix) const {
  strm << "[" << (prefix.empty() ? std::string() : prefix + ".") << section_name << "]\n";
  strm << "section_name=" << section_name << "\n";
  kv.list(strm);
}

// Gets a key as cut by S_get_kv, so a name cannot hold a blank, ':' or '='. Text after the ']' is
// ignored, and "[]" counts as no header.
std::string FileData::get_section_name(const std::string& key) {
  if (key.empty() || key[0] != '[') return std::string();
  size_t e = key.find(']', 1);
  if (e == std::string::npos) return std::string();
  return key.substr(1, e - 1);
}

// Adds to what earlier calls read: neither the sections nor current_section_name are reset, so
// keys ahead of a second file's first header go to the section current before it.
void FileData::read_from_file(const std::string& fname) {
  file_name = fname;
  std::ifstream in(fname.c_str(), std::ios::in | std::ios::binary);
  if (!in) {
    std::cerr << "Error: file not found [" << fname << "]\n";
    return;
  }
  while (in.good()) {
    std::string key, value;
    prj::PropertiesUtil::S_get_kv(in, key, value);
    if (key.empty()) continue;
    std::string sect = get_section_name(key);
    if (!sect.empty()) {
      SectionData& sd = section_data_container[sect];
      sd.section_name = sect;
      current_section_name = sect;
      continue;
    }
    auto it = section_data_container.find(current_section_name);
    if (current_section_name.empty() || it == section_data_container.end()) {
      std::cerr << "section name is not specified yet.\n";
      continue;
    }
    it->second.kv.value_container[key] = value;
  }
}

void FileData::dump(std::ostream& strm, const std::string& prefix) const {
  strm << "[" << (prefix.empty() ? std::string() : prefix + ".") << "FileData]\n";
  strm << "file_name=" << file_name << "\n";
  strm << "current_section_name=" << current_section_name << "\n";
  for (const auto& s : section_data_container) {
    strm << "\n";
    s.second.dump(strm, prefix);
  }
}

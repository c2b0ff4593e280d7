// Line-oriented key/value text files: a flat table (prj::Properties) and a
// file of [name] sections, each with its own table (FileData).
#pragma once
#include <iosfwd>
#include <map>
#include <string>

namespace prj {

class Properties {
 public:
  std::string getProperty(const std::string& key, const std::string& defaultValue) const;
  void setProperty(const std::string& key, const std::string& value);
  void load(std::istream& strm);
  // A comment line (when given), a time stamp line, then key=escaped value.
  void store(std::ostream& strm, const std::string& comments) const;
  // key=value lines without escaping.
  void list(std::ostream& strm) const;

  std::map<std::string, std::string> value_container;
};

struct PropertiesUtil {
  static const char S_space[];
  static const char S_equal[];
  static const char S_key_term[];

  // False (and out empty) at end of file; one trailing carriage return is dropped.
  static bool S_get_next_line(std::istream& strm, std::string& out);
  static std::string S_ignore_leading_space(const std::string& in);
  static std::string S_unquote(const std::string& in, bool& is_continue);
  static std::string S_get_cooked_line(std::istream& strm);
  // One logical line; key stays empty for blank and comment lines.
  static void S_get_kv(std::istream& strm, std::string& key, std::string& value);
  static std::string S_quote(const std::string& text);
};

}  // namespace prj

struct SectionData {
  void dump(std::ostream& strm, const std::string& prefix) const;

  std::string section_name;
  prj::Properties kv;
};

struct FileData {
  void read_from_file(const std::string& fname);
  void dump(std::ostream& strm, const std::string& prefix) const;
  // The name inside a leading "[...]", or empty when key is no section header.
  static std::string get_section_name(const std::string& key);

  std::string file_name;
  std::string current_section_name;
  std::map<std::string, SectionData> section_data_container;
};

// The controls a job reads or writes, with their values once the window has opened (its
// constructor has run): what the test window and the fuzz targets' window start from. A control
// the window gains goes here, once.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace tavo::test {

using TextControls = std::map<std::string, std::string, std::less<>>;
using StateControls = std::map<std::string, bool, std::less<>>;

inline TextControls opened_texts() {
  return {{"Edit1", ""},        {"Edit2", ""},        {"Edit3", "44100"}, {"ComboBox1", "44100"}, {"Edit4", "1.0"},
          {"Edit5", "100"},     {"Edit6", "0.9"},     {"Edit7", "500"},   {"Edit8", "_x2"},       {"Edit9", "2000"},
          {"Edit10", "Edit10"}, {"Edit11", ""},       {"Edit12", ""},     {"Edit13", "0.125"},    {"Edit14", "100"},
          {"Edit15", "0.01"},   {"Edit16", "Edit16"}, {"Edit17", "0"},    {"Edit18", "-"},        {"Edit19", "0"},
          {"Label1", ""},       {"Label2", ""}};
}

inline StateControls opened_checks() {
  return {{"CheckBox1", false},  {"CheckBox2", false},  {"CheckBox3", true},   {"CheckBox4", false},
          {"CheckBox5", false},  {"CheckBox6", false},  {"CheckBox7", false},  {"CheckBox8", true},
          {"CheckBox9", false},  {"CheckBox10", false}, {"CheckBox11", false}, {"CheckBox12", false},
          {"CheckBox13", false}, {"CheckBox14", false}, {"CheckBox15", false}, {"CheckBox16", true},
          {"CheckBox17", false}, {"CheckBox18", false}, {"CheckBox19", false}, {"CheckBox20", false},
          {"CheckBox21", false}, {"CheckBox22", false}, {"CheckBox23", false}, {"CheckBox24", false},
          {"CheckBox25", false}, {"CheckBox26", false}};
}

inline StateControls opened_enabled() { return {{"Button3", false}, {"Button4", false}, {"Button7", false}}; }

}  // namespace tavo::test

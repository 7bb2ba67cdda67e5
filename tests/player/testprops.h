/*
 * Keeps test properties in a public map that tests fill directly; a lookup of a name not in the
 * map gives kPropertyNone, a set adds or overwrites an entry, and watchers are never registered.
 */
#pragma once
// Properties for a test's player context: set by name, no watchers.
#include <map>
#include <string>

#include "player/playercontext.h"

class TestProperties : public PropertyManager {
 public:
  int32_t getProperty(const char* name, std::string& value) override {
    const auto it = values.find(name ? name : "");
    if (it == values.end()) return kPropertyNone;
    value = it->second;
    return kPropertyOk;
  }
  int32_t setProperty(const char* name, const char* value) override {
    // A null name or value leaves the map unchanged and returns kPropertyNone.
    if (!name || !value) return kPropertyNone;
    values[name] = value;
    return kPropertyOk;
  }
  int32_t registerWatcher(const char*, PropertyWatcher*) override { return kPropertyNone; }
  int32_t removeWatcher(const char*, PropertyWatcher*) override { return kPropertyNone; }

  std::map<std::string, std::string> values;
};

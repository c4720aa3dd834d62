#pragma once
// Section loaders take the root node of an open parameter store, or open the
// parameter file themselves when they are given none.
#include <memory>

#include <pugixml.hpp>

#include "paramstore/param_store.h"

class cENVIRON;

class cSECTIONROOT {
 public:
  cSECTIONROOT(const cENVIRON& env, pugi::xml_node given) : node(given) {
    if (node) return;
    store = std::make_unique<cPARAM2>(env);
    node = store->Root;
  }
  pugi::xml_node root() const { return node; }
  // Why there is no root when the file had to be opened here.
  AnsiString error() const { return store ? store->ErrorText : AnsiString(); }

 private:
  std::unique_ptr<cPARAM2> store;
  pugi::xml_node node;
};

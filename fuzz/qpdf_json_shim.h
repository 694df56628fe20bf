// Forced in front of the qpdf-using sources in the clang fuzz build only.
// qpdf 11.3's JSON.hh keeps a std::vector<JSON> inside JSON itself, which
// clang rejects in C++20 mode with libstdc++ (it instantiates the vector's
// constexpr destructor while JSON is still incomplete). Our code never uses
// qpdf's JSON, so the declaration is all those sources need.
#pragma once
#define JSON_HH
class JSON;

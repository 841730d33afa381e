// Order and case mapping of character keys in the Spanish Windows-1252 code
// page, as the xBase programs sharing our files compare them.
//
// Keys are stored as the raw bytes; only comparisons use this order. The
// order of single bytes is a permutation of 0..255, so a key compares like its
// "weight" form (every byte replaced by its rank) compared with memcmp. The
// index code keeps keys in that form in memory and turns them back into bytes
// when it writes a page.
//
// Pure functions over constant tables: safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolmo::storage {

// Rank of byte `b` in the key order (0x00 first, 0x01..0x40 keep their
// value). A bijection: ByteOfWeight(WeightOfByte(b)) == b.
uint8_t WeightOfByte(uint8_t b);
uint8_t ByteOfWeight(uint8_t w);

// In-place conversions between stored bytes and weight form.
void BytesToWeights(uint8_t* data, size_t n);
void WeightsToBytes(uint8_t* data, size_t n);

// <0, 0, >0 as `a` sorts before, with or after `b`; a proper prefix sorts
// first.
int CompareCollated(std::string_view a, std::string_view b);

// UPPER of this code page: a-z and the accented small letters that have a
// capital in the key order (à á ä ç è é ë ì í ï ñ ò ó ö ù ú ü); every other
// byte stays as it is.
uint8_t UpperByte(uint8_t b);
std::string UpperText(std::string_view text);

}  // namespace tolmo::storage

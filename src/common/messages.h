// Every failure text the library reports, in one place.  Hosts match on these
// bytes, so they never change.
#ifndef TARPO_COMMON_MESSAGES_H
#define TARPO_COMMON_MESSAGES_H

namespace tarpo::common::messages {

// A checked index of a scratch matrix out of range: row first, then column.
inline constexpr const char* kRangeDimension1 = "2D range error: dimension 1";
inline constexpr const char* kRangeDimension2 = "2D range error: dimension 2";
// A Nadaraya-Watson weight sum of zero; the blank and the newline are part of it.
inline constexpr const char* kDivisionByZero = "Division by zero in the kernel computation. \n";
inline constexpr const char* kOutOfMemory = "out of memory";
// Anything else that unwinds to the boundary guard (never expected).
inline constexpr const char* kInternalFailure = "internal failure";

}  // namespace tarpo::common::messages

#endif  // TARPO_COMMON_MESSAGES_H

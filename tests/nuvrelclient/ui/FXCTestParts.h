/*
 * Holds catalogue object ids as plain C strings, which tests compare with a tree node's OID or
 * search for in a location; inline lets several sources include them without duplicate
 * definitions.
 */
#pragma once

// Parts of the fixture catalogue's fastener connections.
namespace fxcparts {
inline const char* const Bolt = "C_FXBOLT7798";
inline const char* const Screw = "C_FXSCREW17473";
inline const char* const Stud = "C_FXSTUD22034";
inline const char* const EyeBolt = "C_FXEYEBOLT4751";
inline const char* const Nut = "C_FXNUT5915";
inline const char* const Washer = "C_FXWASHER11371";
inline const char* const PlainHole = "C_FXHOLE9";
inline const char* const PlainHole11 = "C_FXHOLE11";
inline const char* const ThreadHole = "C_FXHOLE10";
inline const char* const ThreadHole12 = "C_FXHOLE12";
} // namespace fxcparts

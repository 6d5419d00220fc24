#pragma once

// "GroupVodudorud" (a material group's parts down to the sortament instances, steered by option bits)
// and "Substitutes" (the substitutes of a material, or the instances that may replace a sortament
// instance). Both only read the catalogue; the program's expressions take the caller's objects as
// typed variables.

// The option bits of "GroupVodudorud".
namespace groupvodudorud {
inline constexpr int StopAtMaterials = 1;
inline constexpr int AbilitedParts = 2;
inline constexpr int MaterialDocuments = 4;
inline constexpr int SortamentDocuments = 8;
inline constexpr int InstanceDocuments = 16;
} // namespace groupvodudorud

// Registers the two topics (called from RegisterComRequestTopics).
void RegisterComRequestVodudorud();

#pragma once

// The object categories for an automation client: "SelectAdmCategory" (the category picker of the
// window-services table; 1010 "Not implemented" while its slot is empty) and
// "GetAdmCategoriesByObject" (the categories of a material or a sortament instance).

// Registers the two topics (called from RegisterComRequestTopics).
void RegisterComRequestCategories();

#pragma once

// The four search buttons shared by the search box, the locator and the tree explorer.
enum TkxButtonType { btFirst, btPrior, btNext, btLast };

// The player's keys on the page: a controls text in the controls file's
// form (front/Controls.h), kept with the page's settings in the browser's
// storage as the item "highway-borvale/settings/controls.conf". It is read
// on first use and again whenever the page hands over a new one
// (hb_set_controls); what is wrong with it goes to the browser's console,
// one line each, and those actions keep their default keys.
#pragma once

#include "hosts/web/WebKeys.h"

namespace hb::web {

// The key map the page plays with now.
const KeyMap& playerKeys();

}  // namespace hb::web

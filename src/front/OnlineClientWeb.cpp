// The page talks to the online table through the browser, from its own
// origin: the desktop's client (its addresses, its HTTP library, its
// printed boards) stays out of the page's download. The two commands,
// which the page never runs, say so.
#include "front/OnlineClient.h"

#include "run/Message.h"

namespace hb::front {

int submitRecord(const Options&) {
    run::tell("--submit: the page sends runs through the browser");
    return 1;
}

int printOnlineBoard(const Options&) {
    run::tell("--online: the page shows the board through the browser");
    return 1;
}

}  // namespace hb::front

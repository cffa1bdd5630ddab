#pragma once

// What a long back-end operation over many sites (a batch deletion or creation, a
// batch column read) tells its host while it goes on. Calls come on the operation's
// own thread; a window host queues them onto its thread. A stop is asked for through
// the std::stop_token the operation was given: it is checked before each site and
// after each request, and it ends a request in flight.

#include <cstddef>
#include <string>

namespace vesk {

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Before the site at `index` of the list given is worked on.
    virtual void siteStarted(std::size_t index) {}
    // The operation button's running caption.
    virtual void caption(const std::string& text) {}
};

} // namespace vesk

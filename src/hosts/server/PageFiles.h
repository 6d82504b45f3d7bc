// The page's files, served from one folder: nothing outside it is ever
// read (no "..", no hidden names, no link that leads out of the folder),
// each with its media type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hb::server {

class PageFiles {
public:
    // The folder's real path is taken once; a folder that is not there
    // serves nothing (every file is not found).
    explicit PageFiles(const std::string& dir);
    bool available() const { return !root_.empty(); }
    const std::string& root() const { return root_; }

    struct File {
        std::string body;
        std::string type;  // its media type
        std::string etag;  // changes when the file does
    };
    enum class Found { Ok, NotFound, Refused };
    // A URL's path (no query), "/" for index.html.
    Found find(std::string_view urlPath, File& out) const;

private:
    std::string root_;
};

// The media type of a file name, from its extension.
const char* mediaType(std::string_view name);

}  // namespace hb::server

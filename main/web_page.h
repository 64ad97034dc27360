#pragma once
// What the web page may ask the running game: the run report (as --report writes it) and the game's state
// now, both as JSON, from the page's script; and loads of the web loader, for the browser test.
#include <functional>
#include <string>

namespace cli {

// The report of the run so far; called from the page between frames.
void publishReport(std::function<std::string()> report);

}  // namespace cli

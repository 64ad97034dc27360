#pragma once
#include <cstdint>

// State of the game controller.
enum class GameState : int32_t {
    fadeblackout = 0,  // the fade-in after the scene has loaded
    menu = 1,          // menus and panels, no run going on
    game = 2,          // a run is going on
    over = 3,          // the run has ended; the game-over panel is up
    exit = 4,          // the exit question is up (after the back key)
    reward = 5,        // declared; no operation enters it; the per-frame step handles it like game
};

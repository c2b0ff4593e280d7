// The calls the engine makes into the game, installed once at start-up
// (before the graphics start): the renderer's table and the bookkeeping's
// game query. Test binaries of the game install it too.
#pragma once

void install_engine_env();

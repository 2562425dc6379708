// Joined to the program's script: lets the page reach emscripten's SDL
// state (to start the music at the player's first action).
Module['orvanixSDL'] = SDL;

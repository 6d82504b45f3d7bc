// Placeholder: replaced by the SDL2 backend.

// The unit that compiles the precompiled header a kind of target shares.

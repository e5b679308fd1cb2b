// The network compiled into the program: the bytes of a network file
// (eval/default.nnue, or the build's EVALFILE), header included, exactly as
// the file holds them. The build checks the file's header, sizes and
// checksum before it embeds it (tools/embed_network.cpp writes the source
// that defines these), so a program always carries a well-formed network.
#pragma once

extern const unsigned char EmbeddedNetwork[];
extern const unsigned long long EmbeddedNetworkSize;
// Whether "Use Network" starts on: true only in a program built with
// EVALFILE= (a network under test), false with the default network.
extern const bool EmbeddedNetworkDefaultOn;

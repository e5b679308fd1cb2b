// Standard input and output carry the protocol byte for byte, as on every
// system: the command loop strips the carriage return of CR LF input itself,
// and output lines end in a bare line feed.
#pragma once

// Called first thing in main, before anything is read or written.
void use_binary_standard_streams();

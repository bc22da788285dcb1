// Placeholder until the machine model lands.

// Placeholder until the test machine support lands.

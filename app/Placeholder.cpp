int unused_placeholder_qmcore = 0;

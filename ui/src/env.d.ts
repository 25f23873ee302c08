/** Set by the build: a test build, whose pages may call loopback stand-ins of outside services. */
declare const __TIRVANE_TEST_SERVICES__: boolean;

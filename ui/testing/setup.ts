// Set-up of every interface test file. The waits of Testing Library ("waitFor", "findBy") give
// the real headless host and its SQLite files time to answer on a busy machine: a wait that is
// meant to succeed only takes longer, one meant to fail still fails.
import { configure } from '@testing-library/dom';

configure({ asyncUtilTimeout: 5000 });

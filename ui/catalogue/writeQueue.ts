// The catalogue writers that number new rows as "largest id + 1" (and the theory lookup that may
// create a row) share the one write queue of the database module with every other such writer,
// so that no two overlapping writers, in any table, ever take the same id.
export { withIdQueue as queueCatalogueWrite } from '../db/writeQueue';

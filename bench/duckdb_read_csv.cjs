// Reads a price file into an in-memory DuckDB table with read_csv (on all cores, DuckDB's default)
// and prints the number of rows: the other side of compare_duckdb.py.
const { DuckDBInstance } = require("@duckdb/node-api");

async function main() {
    const file = process.argv[2].replaceAll("'", "''");
    const instance = await DuckDBInstance.create(":memory:");
    const connection = await instance.connect();
    await connection.run(`CREATE TABLE candles AS SELECT * FROM read_csv('${file}')`);
    const rows = await connection.runAndReadAll("SELECT count(*) FROM candles");
    console.log(String(rows.getRows()[0][0]));
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});

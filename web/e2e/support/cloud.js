// Starts the real back end on a fresh data folder and a free port, serving
// the built page; stops it and removes the folder afterwards.
import { execFile, spawn } from 'node:child_process'
import { randomBytes } from 'node:crypto'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { DatabaseSync } from 'node:sqlite'
import { fileURLToPath } from 'node:url'

export const REPO = fileURLToPath(new URL('../../../', import.meta.url))
export const SMS_TEST_CODE = '480297'
const BINARY = process.env.PELOR_CLOUD_BIN || join(REPO, 'build/cloud/pelor-cloud')
const START_TIMEOUT_MS = 20000
// The state file of a throwaway PostgreSQL cluster (cloud/tests/pg_cluster.sh), set by the test
// script; without it only SQLite is available.
const PG_STATE = process.env.VENDALO_E2E_PG

// The stores a flow that must hold on both runs against: PostgreSQL only when a cluster is up.
export function stores() {
  return PG_STATE ? ['sqlite', 'postgres'] : ['sqlite']
}

function psql(socketDir, sql, { database = 'postgres', variables = {} } = {}) {
  const sets = Object.entries(variables).flatMap(([name, value]) => ['-v', `${name}=${value}`])
  return new Promise((resolve, reject) => {
    // Through standard input, since psql quotes :'variables' only there.
    const child = execFile('psql', ['-h', socketDir, '-U', 'postgres', '-d', database, '-qAt', '-v', 'ON_ERROR_STOP=1', ...sets], (error, stdout, stderr) =>
      error ? reject(new Error(`psql: ${stderr || error.message}`)) : resolve(stdout),
    )
    child.stdin.end(sql)
  })
}

// A fresh database in the cluster for one back end; dropped again when it stops.
async function createPostgresDatabase() {
  if (!PG_STATE) throw new Error('no PostgreSQL cluster: set VENDALO_E2E_PG (make test does)')
  const socketDir = (await readFile(PG_STATE, 'utf8')).trim()
  const name = `e2e_${randomBytes(6).toString('hex')}`
  await psql(socketDir, `CREATE DATABASE ${name}`)
  return {
    url: `postgresql://postgres@/${name}?host=${socketDir}`,
    insertRow: (table, columns, values) =>
      psql(socketDir, `INSERT INTO ${table} (${columns.join(', ')}) VALUES (${values.map((_, i) => `:'v${i}'`).join(', ')})`, {
        database: name,
        variables: Object.fromEntries(values.map((value, i) => [`v${i}`, String(value)])),
      }),
    drop: () => psql(socketDir, `DROP DATABASE IF EXISTS ${name} WITH (FORCE)`),
  }
}

function insertSqliteRow(dataDir, table, columns, values) {
  const db = new DatabaseSync(join(dataDir, 'vendalo.db'))
  try {
    db.prepare(`INSERT INTO ${table} (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`).run(...values)
  } finally {
    db.close()
  }
}

// The back end binds a port the system picks and names it when it listens, so back ends started
// side by side (files run concurrently) never race for one.
function listeningPort(child, output) {
  return new Promise((resolve, reject) => {
    const look = () => {
      const found = /listening on [^\s:]+:(\d+)/.exec(output.join(''))
      if (!found) return
      done()
      resolve(Number(found[1]))
    }
    const exited = (code) => {
      done()
      reject(new Error(`pelor-cloud exited with ${code}:\n${output.join('')}`))
    }
    const timer = setTimeout(() => {
      done()
      reject(new Error(`pelor-cloud did not listen within ${START_TIMEOUT_MS} ms:\n${output.join('')}`))
    }, START_TIMEOUT_MS)
    function done() {
      clearTimeout(timer)
      child.stderr.off('data', look)
      child.off('exit', exited)
    }
    child.stderr.on('data', look)
    child.on('exit', exited)
    look()
  })
}

// `store` is 'sqlite' (a database file in the data folder) or 'postgres' (a fresh database in the
// test cluster).
export async function startCloud({ store = 'sqlite' } = {}) {
  const dataDir = await mkdtemp(join(tmpdir(), 'vendalo-e2e-data-'))
  const database = store === 'postgres' ? await createPostgresDatabase() : null
  const args = [
    ...(database ? ['--database', database.url] : []),
    '--data', dataDir,
    '--listen', '127.0.0.1:0',
    '--web', join(REPO, 'web/dist'),
    '--sms-test-code', SMS_TEST_CODE,
    '--dev',
    '--demo',
    // The least password-hash cost the library allows, as in the C++ suites: at the default
    // (64 MiB per hash) the demo seed alone made a back end miss its start deadline on a busy
    // two-core machine, and every sign-in took seconds there.
    '--pwhash-ops', '1',
    '--pwhash-mem', '8192',
  ]
  const child = spawn(BINARY, args, { stdio: ['ignore', 'pipe', 'pipe'] })
  const output = []
  child.stdout.on('data', (chunk) => output.push(chunk.toString()))
  child.stderr.on('data', (chunk) => output.push(chunk.toString()))
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })))

  let baseUrl
  try {
    baseUrl = `http://127.0.0.1:${await listeningPort(child, output)}`
  } catch (error) {
    child.kill('SIGKILL')
    await exited
    await rm(dataDir, { recursive: true, force: true })
    await database?.drop()
    throw error
  }

  async function stop() {
    child.kill('SIGTERM')
    const timer = setTimeout(() => child.kill('SIGKILL'), 10000)
    const result = await exited
    clearTimeout(timer)
    await rm(dataDir, { recursive: true, force: true })
    await database?.drop()
    return result
  }

  // Writes a row behind the back end's back, as data stored before its checks or brought in
  // from elsewhere would be. Table and column names are the test's own; the values are bound.
  const insertRow = async (table, row) => {
    const columns = Object.keys(row)
    const values = Object.values(row)
    if (database) await database.insertRow(table, columns, values)
    else insertSqliteRow(dataDir, table, columns, values)
  }

  return { baseUrl, dataDir, store, output, insertRow, stop }
}
